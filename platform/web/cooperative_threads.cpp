// Threads without threads: the single-threaded web build runs every thread
// of the program as a fiber on the browser's one thread, one at a time, as
// the handheld's kernel does on its one core: a thread runs until it waits
// (a condition variable, a sleep, a join), then the ready thread of the best
// priority runs (lower numbers first; among equals, the one ready longest).
// There are no time slices, so no thread is ever stopped between two of its
// instructions; a lock is never contended and costs nothing.
//
// The services and the C++ library keep using POSIX threads: the link wraps
// the C library's thread calls (pthread_create, the condition variables,
// sleeping; see web/CMakeLists.txt) to the functions here, so the same code
// runs threaded and cooperative.
//
// The program's main() is the scheduler: when it waits, its context runs the
// other threads until it is ready again, and when no thread is ready it hands
// the browser the time until the next deadline (emscripten's Asyncify unwinds
// and rewinds main's stack), so the page is never busy-waited on. A thread
// that has run for longer than a browser frame without waiting gives the
// browser a turn at its next yield point (HostCoopYield, at every frame
// shown), so the page stays responsive while a replay runs flat out.
#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/cooperative.h"
#include "platform/host/host_internal.h"

// The scheduler's records and the threads' stacks are the system's, outside
// the program's counted heap (as the kernel's are, platform/host/kernel.cpp).
template <typename T>
using SystemVector = std::vector<T, host::SystemAllocator<T>>;

namespace {

constexpr size_t ASYNCIFY_STACK_BYTES = 64 * 1024;
constexpr size_t MIN_STACK_BYTES = 64 * 1024;
constexpr size_t DEFAULT_STACK_BYTES = 256 * 1024;
// The handheld's default user priority; threads the kernel did not make
// (the C++ library's) run at it.
constexpr int DEFAULT_PRIORITY = 0x20;
// The browser's turn comes at least this often while threads are ready.
constexpr double BROWSER_TURN_MS = 12;
// When every thread waits without a deadline, the browser's calls (a key, a
// suspend) may still wake one: look again this often.
constexpr double IDLE_LOOK_MS = 50;

enum class State { READY, WAITING, ENDED };

struct Local {
  void* variable;
  size_t bytes;
  SystemVector<char> initial;
};

struct Fiber {
  emscripten_fiber_t context;
  void* (*start)(void*) = nullptr;
  void* argument = nullptr;
  void* result = nullptr;
  char* stack = nullptr;
  char* asyncifyStack = nullptr;
  int priority = DEFAULT_PRIORITY;
  uint64_t readySince = 0;  // the order threads became ready in
  State state = State::READY;
  const void* waitingOn = nullptr;  // a condition variable or a fiber joined
  double deadline = INFINITY;       // emscripten_get_now() milliseconds
  bool timedOut = false;
  bool detached = false;
  char name[16] = {};
  SystemVector<char> locals;  // this thread's copies of the registered variables
};

struct Scheduler {
  Fiber main;
  Fiber* current = nullptr;
  SystemVector<Fiber*> fibers;  // every fiber but main's, in creation order
  SystemVector<Local> locals;
  uint64_t readyCounter = 0;
  int nextPriority = DEFAULT_PRIORITY;
  bool nextPrioritySet = false;
  double lastBrowserTurn = 0;
  bool started = false;
};

Scheduler& S() { return host::Resident<Scheduler>(); }

Fiber* NewFiber() {
  void* block = std::malloc(sizeof(Fiber));
  return block ? new (block) Fiber() : nullptr;
}

void DeleteFiber(Fiber* fiber) {
  std::free(fiber->stack);
  std::free(fiber->asyncifyStack);
  fiber->~Fiber();
  std::free(fiber);
}

size_t LocalBytes() {
  size_t bytes = 0;
  for (const Local& local : S().locals) bytes += local.bytes;
  return bytes;
}

void SaveLocals(Fiber* fiber) {
  fiber->locals.resize(LocalBytes());
  size_t at = 0;
  for (const Local& local : S().locals) {
    std::memcpy(fiber->locals.data() + at, local.variable, local.bytes);
    at += local.bytes;
  }
}

void LoadLocals(const Fiber* fiber) {
  size_t at = 0;
  for (const Local& local : S().locals) {
    if (at + local.bytes <= fiber->locals.size()) {
      std::memcpy(local.variable, fiber->locals.data() + at, local.bytes);
    } else {
      std::memcpy(local.variable, local.initial.data(), local.bytes);
    }
    at += local.bytes;
  }
}

void Start() {
  Scheduler& s = S();
  if (s.started) return;
  s.started = true;
  s.main.asyncifyStack = static_cast<char*>(std::malloc(ASYNCIFY_STACK_BYTES));
  if (!s.main.asyncifyStack) std::abort();
  emscripten_fiber_init_from_current_context(&s.main.context, s.main.asyncifyStack,
                                             ASYNCIFY_STACK_BYTES);
  std::strcpy(s.main.name, "main");
  s.current = &s.main;
  s.lastBrowserTurn = emscripten_get_now();
}

Fiber* Current() {
  Start();
  return S().current;
}

void MakeReady(Fiber* fiber) {
  fiber->state = State::READY;
  fiber->waitingOn = nullptr;
  fiber->deadline = INFINITY;
  fiber->readySince = ++S().readyCounter;
}

// Swaps from the running fiber to another, keeping each one's thread-local
// variables.
void SwitchTo(Fiber* next) {
  Scheduler& s = S();
  Fiber* self = s.current;
  if (next == self) return;
  SaveLocals(self);
  s.current = next;
  LoadLocals(next);
  emscripten_fiber_swap(&self->context, &next->context);
}

bool Before(const Fiber* a, const Fiber* b) {
  return a->priority < b->priority || (a->priority == b->priority && a->readySince < b->readySince);
}

// The best ready fiber, main's included: the lowest priority number, then
// the longest ready.
Fiber* BestReady() {
  Scheduler& s = S();
  Fiber* best = s.main.state == State::READY ? &s.main : nullptr;
  for (Fiber* f : s.fibers) {
    if (f->state == State::READY && (!best || Before(f, best))) best = f;
  }
  return best;
}

void WakeExpired(double now) {
  Scheduler& s = S();
  auto expire = [now](Fiber* f) {
    if (f->state == State::WAITING && f->deadline <= now) {
      MakeReady(f);
      f->timedOut = true;
    }
  };
  expire(&s.main);
  for (Fiber* f : s.fibers) expire(f);
}

double EarliestDeadline() {
  Scheduler& s = S();
  double earliest = s.main.state == State::WAITING ? s.main.deadline : INFINITY;
  for (Fiber* f : s.fibers) {
    if (f->state == State::WAITING && f->deadline < earliest) earliest = f->deadline;
  }
  return earliest;
}

// Frees what ended fibers held; called on main's stack, never on theirs.
void Reap() {
  Scheduler& s = S();
  for (size_t i = 0; i < s.fibers.size();) {
    Fiber* f = s.fibers[i];
    if (f->state == State::ENDED && f->detached) {
      DeleteFiber(f);
      s.fibers.erase(s.fibers.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

EM_JS(void, coop_browser_turn_start, (double ms), {
  // A zero-delay turn through a message, which browsers do not clamp to 4 ms
  // as they clamp nested timers.
  if (!Module.coopChannel) {
    Module.coopChannel = new MessageChannel();
    Module.coopChannel.port1.onmessage = () => {
      const wake = Module.coopWake;
      Module.coopWake = null;
      if (wake) wake();
    };
  }
});

EM_ASYNC_JS(void, coop_browser_turn, (double ms), {
  await new Promise((resolve) => {
    if (ms > 0) {
      setTimeout(resolve, ms);
    } else {
      Module.coopWake = resolve;
      Module.coopChannel.port2.postMessage(0);
    }
  });
});

// Gives the browser its turn for about `ms` milliseconds (0: just a turn).
// Only main's context does: its stack is the one the browser's event loop
// called.
void BrowserTurn(double ms) {
  coop_browser_turn_start(ms);
  coop_browser_turn(ms);
  S().lastBrowserTurn = emscripten_get_now();
}

// Main's context: runs the other fibers until main is ready again.
void RunOthersUntilMainReady() {
  Scheduler& s = S();
  for (;;) {
    double now = emscripten_get_now();
    WakeExpired(now);
    Fiber* next = BestReady();
    if (next == &s.main) return;
    if (next) {
      if (now - s.lastBrowserTurn >= BROWSER_TURN_MS) {
        BrowserTurn(0);
        continue;
      }
      SwitchTo(next);
      Reap();
      continue;
    }
    const double until = EarliestDeadline();
    double wait = until - now;
    if (!(wait < IDLE_LOOK_MS)) wait = IDLE_LOOK_MS;
    BrowserTurn(wait > 0 ? wait : 0);
  }
}

// The running fiber has stopped being ready (or has let others go first):
// the others run until it is ready and its turn comes.
void Reschedule() {
  Scheduler& s = S();
  Fiber* self = s.current;
  if (self == &s.main) {
    RunOthersUntilMainReady();
  } else {
    SwitchTo(&s.main);
  }
}

// Waits on `object` until woken or until `deadline`; true when woken.
bool WaitOn(const void* object, double deadline) {
  Fiber* self = Current();
  self->state = State::WAITING;
  self->waitingOn = object;
  self->deadline = deadline;
  self->timedOut = false;
  Reschedule();
  return !self->timedOut;
}

// Wakes fibers waiting on `object`, oldest waiter first; `count` < 0: all.
void Wake(const void* object, int count) {
  Scheduler& s = S();
  SystemVector<Fiber*> waiting;
  auto consider = [&](Fiber* f) {
    if (f->state == State::WAITING && f->waitingOn == object) waiting.push_back(f);
  };
  consider(&s.main);
  for (Fiber* f : s.fibers) consider(f);
  // The order they began waiting in: readySince grew when each last became
  // ready, so the oldest waiter became ready earliest.
  for (size_t n = 0; n < waiting.size() && (count < 0 || static_cast<int>(n) < count); ++n) {
    size_t oldest = n;
    for (size_t i = n + 1; i < waiting.size(); ++i) {
      if (waiting[i]->readySince < waiting[oldest]->readySince) oldest = i;
    }
    std::swap(waiting[n], waiting[oldest]);
    MakeReady(waiting[n]);
  }
}

[[noreturn]] void EndCurrent(void* result) {
  Scheduler& s = S();
  Fiber* self = s.current;
  if (self == &s.main) {
    std::fprintf(stderr, "cooperative threads: the main thread cannot end as a thread\n");
    std::abort();
  }
  self->result = result;
  self->state = State::ENDED;
  Wake(self, -1);  // its joiner
  SwitchTo(&s.main);
  std::abort();  // an ended fiber is never resumed
}

void FiberEntry(void* argument) {
  auto* fiber = static_cast<Fiber*>(argument);
  EndCurrent(fiber->start(fiber->argument));
}

double DeadlineFrom(clockid_t clock, const struct timespec* at) {
  struct timespec now;
  clock_gettime(clock, &now);
  const double ms = (static_cast<double>(at->tv_sec) - static_cast<double>(now.tv_sec)) * 1e3 +
                    (static_cast<double>(at->tv_nsec) - static_cast<double>(now.tv_nsec)) / 1e6;
  return emscripten_get_now() + ms;
}

}  // namespace

extern "C" {

void HostCoopNextThreadPriority(int priority) {
  S().nextPriority = priority;
  S().nextPrioritySet = true;
}

void HostCoopRegisterLocal(void* variable, size_t bytes) {
  Local local{variable, bytes, {}};
  local.initial.assign(static_cast<char*>(variable), static_cast<char*>(variable) + bytes);
  S().locals.push_back(local);
}

void HostCoopYield(void) {
  Scheduler& s = S();
  Fiber* self = Current();
  const bool browserDue = emscripten_get_now() - s.lastBrowserTurn >= BROWSER_TURN_MS;
  if (self == &s.main) {
    if (browserDue) BrowserTurn(0);
    return;
  }
  Fiber* best = BestReady();
  const bool othersFirst = best && best != self && best->priority <= self->priority;
  if (!browserDue && !othersFirst) return;
  MakeReady(self);
  SwitchTo(&s.main);
}

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*start)(void*), void* argument) {
  Scheduler& s = S();
  Start();
  size_t stackBytes = DEFAULT_STACK_BYTES;
  if (attributes) {
    size_t asked = 0;
    if (pthread_attr_getstacksize(attributes, &asked) == 0 && asked > 0) stackBytes = asked;
  }
  if (stackBytes < MIN_STACK_BYTES) stackBytes = MIN_STACK_BYTES;
  stackBytes = (stackBytes + 15) & ~static_cast<size_t>(15);
  Fiber* fiber = NewFiber();
  if (!fiber) return EAGAIN;
  fiber->stack = static_cast<char*>(std::aligned_alloc(16, stackBytes));
  fiber->asyncifyStack = static_cast<char*>(std::malloc(ASYNCIFY_STACK_BYTES));
  if (!fiber->stack || !fiber->asyncifyStack) {
    DeleteFiber(fiber);
    return EAGAIN;
  }
  fiber->start = start;
  fiber->argument = argument;
  if (s.nextPrioritySet) fiber->priority = s.nextPriority;
  s.nextPrioritySet = false;
  int detachState = PTHREAD_CREATE_JOINABLE;
  if (attributes && pthread_attr_getdetachstate(attributes, &detachState) == 0)
    fiber->detached = detachState == PTHREAD_CREATE_DETACHED;
  emscripten_fiber_init(&fiber->context, &FiberEntry, fiber, fiber->stack, stackBytes,
                        fiber->asyncifyStack, ASYNCIFY_STACK_BYTES);
  MakeReady(fiber);
  s.fibers.push_back(fiber);
  *thread = reinterpret_cast<pthread_t>(fiber);
  return 0;
}

pthread_t __wrap_pthread_self(void) {
  Fiber* self = Current();
  return reinterpret_cast<pthread_t>(self);
}

int __wrap_pthread_join(pthread_t thread, void** result) {
  auto* fiber = reinterpret_cast<Fiber*>(thread);
  if (fiber == Current()) return EDEADLK;
  while (fiber->state != State::ENDED) WaitOn(fiber, INFINITY);
  if (result) *result = fiber->result;
  fiber->detached = true;  // freed once main's context reaps it
  return 0;
}

int __wrap_pthread_detach(pthread_t thread) {
  reinterpret_cast<Fiber*>(thread)->detached = true;
  return 0;
}

[[noreturn]] void __wrap_pthread_exit(void* result) { EndCurrent(result); }

int __wrap_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t*) {
  WaitOn(condition, INFINITY);
  return 0;
}

int __wrap_pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t*,
                                  const struct timespec* at) {
  return WaitOn(condition, DeadlineFrom(CLOCK_REALTIME, at)) ? 0 : ETIMEDOUT;
}

int __wrap_pthread_cond_signal(pthread_cond_t* condition) {
  Wake(condition, 1);
  return 0;
}

int __wrap_pthread_cond_broadcast(pthread_cond_t* condition) {
  Wake(condition, -1);
  return 0;
}

// Every sleep of the C library (nanosleep, usleep, sleep) ends here.
void __wrap_emscripten_thread_sleep(double ms) {
  const double deadline = emscripten_get_now() + (ms > 0 ? ms : 0);
  while (emscripten_get_now() < deadline) {
    if (WaitOn(nullptr, deadline)) continue;  // nothing wakes a sleeper early
  }
}

int __wrap_sched_yield(void) {
  HostCoopYield();
  return 0;
}

// The end of the process. While a thread waits, Asyncify keeps the runtime
// alive, and a plain exit would then only stop the calling thread: the end
// is forced, and the scheduler's message channel closed, so that the page
// hears of the end (and Node.js ends).
EM_JS(void, coop_close_channel, (), {
  if (Module.coopChannel) {
    Module.coopChannel.port1.close();
    Module.coopChannel.port2.close();
    Module.coopChannel = null;
  }
});

[[noreturn]] void __wrap__Exit(int status) {
  coop_close_channel();
  emscripten_force_exit(status);
  __builtin_unreachable();
}

int pthread_setname_np(pthread_t thread, const char* name) {
  if (std::strlen(name) >= sizeof(Fiber::name)) return ERANGE;
  std::strcpy(reinterpret_cast<Fiber*>(thread)->name, name);
  return 0;
}

int pthread_getname_np(pthread_t thread, char* name, size_t size) {
  const char* own = reinterpret_cast<Fiber*>(thread)->name;
  if (std::strlen(own) >= size) return ERANGE;
  std::strcpy(name, own);
  return 0;
}

}  // extern "C"
