// Threads, callbacks, delays and the end of the program.
//
// A kernel thread is a detached POSIX thread that carries its name (cut to
// the 15 characters the desktop allows), its priority (recorded; a normal
// user cannot reorder desktop threads) and its stack size (honoured, but
// never below MIN_STACK_BYTES: the desktop's C library and sanitizers need
// far more stack than the handheld's small service threads ask for).
//
// A callback belongs to the thread that creates it. Notifying it queues the
// call on that thread; the thread runs its queue, oldest first, while it
// sleeps in sceKernelSleepThreadCB. Threads that the kernel did not make
// (the process's main thread, test threads) get a record the first time they
// need one.
//
// The kernel's records live outside the program's heap and are never freed:
// threads sleeping in the kernel may outlive everything else, up to the end
// of the process.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/host/cooperative.h"
#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"
#include "platform/host/os/os.h"
#include "platform/kernel.h"
#include "platform/power.h"

namespace {

// The system's error codes (negative as signed ints).
constexpr int ERROR_ILLEGAL_ARGUMENT = static_cast<int>(0x800200D2);
constexpr int ERROR_NO_MEMORY = static_cast<int>(0x80020190);
constexpr int ERROR_UNKNOWN_THREAD = static_cast<int>(0x80020198);
constexpr int ERROR_UNKNOWN_CALLBACK = static_cast<int>(0x800201A1);
constexpr int ERROR_NOT_DORMANT = static_cast<int>(0x800201A4);
constexpr int ERROR_ILLEGAL_SLOT = static_cast<int>(0x80000102);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t MIN_STACK_BYTES = 1024 * 1024;
#else
constexpr std::size_t MIN_STACK_BYTES = 256 * 1024;
#endif

constexpr int POWER_SLOTS = 16;

struct Notification {
  SceUID callback;
  int arg1;
  int arg2;
};

template <typename T>
using SystemVector = std::vector<T, host::SystemAllocator<T>>;
template <typename T>
using SystemDeque = std::deque<T, host::SystemAllocator<T>>;
template <typename K, typename V>
using SystemMap = std::map<K, V, std::less<K>, host::SystemAllocator<std::pair<const K, V>>>;

// Kernel object names are kept to the system's 31 characters.
struct Name {
  char text[32] = {};
  void Set(const char* name) {
    std::size_t length = 0;
    while (length < sizeof text - 1 && name[length]) ++length;
    std::memcpy(text, name, length);
    text[length] = '\0';
  }
  bool operator==(const char* other) const { return std::strncmp(text, other, sizeof text - 1) == 0; }
};

struct KernelThread {
  SceUID id = 0;
  Name name;
  SceKernelThreadEntry entry = nullptr;
  int priority = 0;
  int stackSize = 0;
  SceUInt attributes = 0;
  bool started = false;
  // The start-argument copy, one NUL byte longer than the block so that a
  // last string without its terminator still ends inside the copy.
  SystemVector<char> arguments;
  bool hasArguments = false;
  SceSize argumentSize = 0;
  SystemDeque<Notification> pending;  // under Kernel::mutex
  std::condition_variable wake;
};

struct Callback {
  Name name;
  SceKernelCallbackFunction function = nullptr;
  void* argument = nullptr;
  KernelThread* owner = nullptr;
  int notifyCount = 0;
};

struct Kernel {
  std::mutex mutex;
  SystemMap<SceUID, KernelThread*> threads;
  SystemMap<SceUID, Callback> callbacks;
  SceUID nextId = 1;
  SceUID exitCallback = -1;
  SceUID powerSlots[POWER_SLOTS];
  uint64_t notificationsPosted = 0;
  uint64_t notificationsRun = 0;
  std::condition_variable callbacksRun;

  Kernel() {
    for (SceUID& slot : powerSlots) slot = -1;
  }
};

Kernel& TheKernel() { return host::Resident<Kernel>(); }

// A thread record in the C library's heap; null when there is no memory.
KernelThread* NewThread() {
  void* block = std::malloc(sizeof(KernelThread));
  return block ? new (block) KernelThread() : nullptr;
}

thread_local KernelThread* tSelf = nullptr;
HOST_THREAD_LOCAL_REGISTER(tSelf);

// The calling thread's record; made for threads the kernel did not start.
// Called with the kernel lock held.
KernelThread* Self(Kernel& kernel) {
  if (!tSelf) {
    KernelThread* thread = NewThread();
    if (!thread) std::abort();  // the C library's heap is exhausted
    thread->id = kernel.nextId++;
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread->name.Set(name);
    thread->started = true;
    kernel.threads[thread->id] = thread;
    tSelf = thread;
  }
  return tSelf;
}

// Queues a call of the callback on its owner thread; false when the callback
// is unknown. Called with the kernel lock held.
bool Post(Kernel& kernel, SceUID callback, int arg2) {
  auto it = kernel.callbacks.find(callback);
  if (it == kernel.callbacks.end()) return false;
  Callback& cb = it->second;
  cb.notifyCount++;
  cb.owner->pending.push_back({callback, cb.notifyCount, arg2});
  kernel.notificationsPosted++;
  cb.owner->wake.notify_one();
  return true;
}

void* ThreadMain(void* argument) {
  auto* thread = static_cast<KernelThread*>(argument);
  tSelf = thread;
  char shortName[16] = {};
  std::memcpy(shortName, thread->name.text, sizeof shortName - 1);
  host::os::NameThisThread(shortName);
  void* block = thread->hasArguments ? thread->arguments.data() : nullptr;
  thread->entry(thread->argumentSize, block);
  return nullptr;
}

// The end of the program, once: the front end is woken to finish it, or,
// without a front end, the calling thread ends the process.
std::mutex gFrontEndLock;
std::condition_variable gExitAnnouncedSignal;
bool gExitAnnounced = false;  // the front end has been woken
HostWakeFn gFrontEndWake = nullptr;
void* gFrontEndContext = nullptr;
bool gFrontEndAttached = false;
std::atomic<bool> gExitBegun{false};
std::atomic<bool> gExitRequested{false};

void BeginExit() {
  if (gExitBegun.exchange(true)) return;
  gExitRequested.store(true);
  HostWakeFn wake = nullptr;
  void* context = nullptr;
  bool attached = false;
  {
    std::lock_guard<std::mutex> lock(gFrontEndLock);
    wake = gFrontEndWake;
    context = gFrontEndContext;
    attached = gFrontEndAttached;
  }
  if (!attached) HostExitProcess(0);
  if (wake) wake(context);
  std::lock_guard<std::mutex> lock(gFrontEndLock);
  gExitAnnounced = true;
  gExitAnnouncedSignal.notify_all();
}

}  // namespace

namespace host {

[[noreturn]] void SleepForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace host

extern "C" {

SceUID sceKernelCreateThread(const char* name, SceKernelThreadEntry entry, int initPriority,
                             int stackSize, SceUInt attr, void* option) {
  if (!name || !entry || stackSize < 0) return ERROR_ILLEGAL_ARGUMENT;
  KernelThread* thread = NewThread();
  if (!thread) return ERROR_NO_MEMORY;
  thread->name.Set(name);
  thread->entry = entry;
  thread->priority = initPriority;
  thread->stackSize = stackSize;
  thread->attributes = attr;
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  thread->id = kernel.nextId++;
  kernel.threads[thread->id] = thread;
  return thread->id;
}

int sceKernelStartThread(SceUID thid, SceSize argSize, void* argp) {
  Kernel& kernel = TheKernel();
  KernelThread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(kernel.mutex);
    auto it = kernel.threads.find(thid);
    if (it == kernel.threads.end()) return ERROR_UNKNOWN_THREAD;
    thread = it->second;
    if (thread->started) return ERROR_NOT_DORMANT;
    thread->started = true;
  }
  thread->hasArguments = argp != nullptr;
  thread->argumentSize = argp ? argSize : 0;
  if (argp) {
    thread->arguments.assign(static_cast<const char*>(argp),
                             static_cast<const char*>(argp) + argSize);
    thread->arguments.push_back('\0');
  }

  const std::size_t page = host::os::PageSize();
  std::size_t stack = static_cast<std::size_t>(thread->stackSize);
  if (stack < MIN_STACK_BYTES) stack = MIN_STACK_BYTES;
  stack = (stack + page - 1) / page * page;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, stack);
  pthread_t handle;
  // Where threads take turns, they do in the kernel's priority order.
  HostCoopNextThreadPriority(thread->priority);
  const int failed = pthread_create(&handle, &attributes, &ThreadMain, thread);
  pthread_attr_destroy(&attributes);
  if (failed) {
    std::lock_guard<std::mutex> lock(kernel.mutex);
    thread->started = false;
    return ERROR_NO_MEMORY;
  }
  return 0;
}

int sceKernelExitThread(int status) {
  pthread_exit(nullptr);
  return status;  // not reached; winpthreads does not declare pthread_exit noreturn
}

SceUID sceKernelCreateCallback(const char* name, SceKernelCallbackFunction func, void* arg) {
  if (!name || !func) return ERROR_ILLEGAL_ARGUMENT;
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  const SceUID id = kernel.nextId++;
  Callback& cb = kernel.callbacks[id];
  cb.name.Set(name);
  cb.function = func;
  cb.argument = arg;
  cb.owner = Self(kernel);
  return id;
}

int sceKernelRegisterExitCallback(SceUID cbid) {
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  if (kernel.callbacks.count(cbid) == 0) return ERROR_UNKNOWN_CALLBACK;
  kernel.exitCallback = cbid;
  return 0;
}

int scePowerRegisterCallback(int slot, SceUID cbid) {
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  if (kernel.callbacks.count(cbid) == 0) return ERROR_UNKNOWN_CALLBACK;
  if (slot == -1) {  // the first free slot
    for (int i = 0; i < POWER_SLOTS; ++i) {
      if (kernel.powerSlots[i] < 0) {
        kernel.powerSlots[i] = cbid;
        return i;
      }
    }
    return ERROR_ILLEGAL_SLOT;
  }
  if (slot < 0 || slot >= POWER_SLOTS) return ERROR_ILLEGAL_SLOT;
  kernel.powerSlots[slot] = cbid;
  return 0;
}

int sceKernelSleepThreadCB(void) {
  Kernel& kernel = TheKernel();
  std::unique_lock<std::mutex> lock(kernel.mutex);
  KernelThread* self = Self(kernel);
  for (;;) {
    self->wake.wait(lock, [self] { return !self->pending.empty(); });
    const Notification note = self->pending.front();
    self->pending.pop_front();
    auto it = kernel.callbacks.find(note.callback);
    if (it != kernel.callbacks.end()) {
      const SceKernelCallbackFunction function = it->second.function;
      void* argument = it->second.argument;
      lock.unlock();
      function(note.arg1, note.arg2, argument);
      lock.lock();
    }
    kernel.notificationsRun++;
    kernel.callbacksRun.notify_all();
  }
}

int sceKernelDelayThread(SceUInt microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  return 0;
}

[[noreturn]] void sceKernelExitGame(void) {
  BeginExit();
  host::SleepForever();
}

void sceKernelDcacheWritebackAll(void) {
  // Nothing to do: the desktop's caches are coherent, and the graphics
  // processor reads memory only after the list hand-over, which orders it.
}

void HostRequestExit(void) {
  gExitRequested.store(true);
  Kernel& kernel = TheKernel();
  {
    std::lock_guard<std::mutex> lock(kernel.mutex);
    if (kernel.exitCallback >= 0 && Post(kernel, kernel.exitCallback, 0)) return;
  }
  BeginExit();
}

bool HostExitRequested(void) { return gExitRequested.load(); }

void HostNotifyPower(unsigned eventBits) {
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  for (SceUID callback : kernel.powerSlots) {
    if (callback >= 0) Post(kernel, callback, static_cast<int>(eventBits));
  }
}

bool HostHasExitCallback(void) {
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  return kernel.exitCallback >= 0;
}

bool HostHasPowerCallback(int slot) {
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  return slot >= 0 && slot < POWER_SLOTS && kernel.powerSlots[slot] >= 0;
}

bool HostWaitCallbacks(unsigned timeoutMs) {
  Kernel& kernel = TheKernel();
  std::unique_lock<std::mutex> lock(kernel.mutex);
  const uint64_t target = kernel.notificationsPosted;
  return kernel.callbacksRun.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return kernel.notificationsRun >= target;
  });
}

void HostAttachFrontEnd(HostWakeFn wake, void* context) {
  std::lock_guard<std::mutex> lock(gFrontEndLock);
  gFrontEndWake = wake;
  gFrontEndContext = context;
  gFrontEndAttached = true;
}

bool HostExitBegun(void) { return gExitBegun.load(); }

bool HostWaitForExit(int timeoutMs) {
  std::unique_lock<std::mutex> lock(gFrontEndLock);
  if (timeoutMs < 0) {
    gExitAnnouncedSignal.wait(lock, [] { return gExitAnnounced; });
    return true;
  }
  return gExitAnnouncedSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [] { return gExitAnnounced; });
}

bool HostFindThread(const char* name, HostThreadInfo* info) {
  Kernel& kernel = TheKernel();
  std::lock_guard<std::mutex> lock(kernel.mutex);
  for (const auto& entry : kernel.threads) {
    const KernelThread* thread = entry.second;
    if (!thread->entry || !(thread->name == name)) continue;
    std::memset(info, 0, sizeof *info);
    static_assert(sizeof info->name == sizeof thread->name.text, "thread name sizes");
    std::memcpy(info->name, thread->name.text, sizeof info->name);
    info->priority = thread->priority;
    info->stackSize = thread->stackSize;
    info->attributes = thread->attributes;
    info->started = thread->started;
    return true;
  }
  return false;
}

}  // extern "C"
