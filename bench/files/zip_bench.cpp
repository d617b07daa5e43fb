// zip_bench: the cost of finding a member of an attached archive, for
// archives of 100, 10,000 and 30,000 members.
//
//   KFileSystem::OpenFile   the engine's look-up (an index made once when the
//                           archive is attached) and the member's open
//   unzLocateFile           minizip's own search, the peer: it reads the
//                           central directory up to the member each time
//
// Prints look-ups per second for each size, the attach time and the heap the
// attached archive holds; goal: the
// engine's look-ups at 30,000 members at least half as many per second as at
// 100 (a cost that does not grow with the archive). Exits with 1 when missed.
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "platform/heap.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double GOAL_RATIO = 0.5;
constexpr double ENGINE_SECONDS = 0.5;
constexpr double PEER_SECONDS = 0.3;

std::string MemberName(int i) { return "Res/levels/part" + std::to_string(i / 100) + "/tile" + std::to_string(i) + ".png"; }

// An archive of small stored members; false when it cannot be written.
bool MakeArchive(const std::string& path, int members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  const std::string body(24, 'x');
  bool ok = true;
  for (int i = 0; i < members && ok; ++i) {
    zip_fileinfo info{};
    ok = zipOpenNewFileInZip(zip, MemberName(i).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Look-ups of members spread over the whole archive, for about `seconds`.
template <typename LookUp>
double LookUpsPerSecond(int members, double seconds, LookUp lookUp) {
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back(MemberName(static_cast<int>((i * 7919L) % members)).substr(4));
  long done = 0;
  const Clock::time_point start = Clock::now();
  do {
    for (int i = 0; i < 8; ++i, ++done) {
      if (!lookUp(names[done % names.size()])) {
        std::fprintf(stderr, "zip_bench: member %s not found\n", names[done % names.size()].c_str());
        std::exit(2);
      }
    }
  } while (Seconds(start) < seconds);
  return done / Seconds(start);
}

}  // namespace

int main() {
  char folder[] = "/tmp/zip_bench.XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("zip_bench: temporary folder");
    return 2;
  }
  KFileSystem* files = KFileSystem::GetInstance();
  std::printf("Archive look-ups (members found by name, spread over the archive)\n");
  std::printf("  %8s  %10s  %10s  %14s  %16s\n", "members", "attach ms", "heap KiB", "OpenFile /s", "unzLocateFile /s");
  double first = 0, last = 0;
  for (int members : {100, 10000, 30000}) {
    const std::string path = std::string(folder) + "/a" + std::to_string(members) + ".zip";
    if (!MakeArchive(path, members)) {
      std::fprintf(stderr, "zip_bench: cannot write %s\n", path.c_str());
      return 2;
    }
    const size_t heapBefore = HeapBytesInUse();
    const Clock::time_point attachStart = Clock::now();
    if (!files->AttachZip(path, nullptr)) {
      std::fprintf(stderr, "zip_bench: cannot attach %s\n", path.c_str());
      return 2;
    }
    const double attachMs = Seconds(attachStart) * 1000;
    const double indexKiB = (HeapBytesInUse() - heapBefore) / 1024.0;
    const double engine = LookUpsPerSecond(members, ENGINE_SECONDS, [&](const std::string& name) {
      const bool found = files->OpenFile(name);
      files->CloseFile();
      return found;
    });
    files->DetachZip();
    unzFile zip = unzOpen(path.c_str());
    const double peer = LookUpsPerSecond(members, PEER_SECONDS, [&](const std::string& name) {
      return zip && unzLocateFile(zip, ("Res/" + name).c_str(), 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK &&
             unzCloseCurrentFile(zip) == UNZ_OK;
    });
    if (zip) unzClose(zip);
    unlink(path.c_str());
    std::printf("  %8d  %10.2f  %10.0f  %14.0f  %16.0f\n", members, attachMs, indexKiB, engine, peer);
    if (members == 100) first = engine;
    last = engine;
  }
  rmdir(folder);
  KFileSystem::Destroy();
  const double ratio = last / first;
  std::printf("\nGoal\n  look-ups at 30,000 members / at 100: %.2f (goal >= %.1f): %s\n", ratio, GOAL_RATIO,
              ratio >= GOAL_RATIO ? "met" : "MISSED");
  return ratio >= GOAL_RATIO ? 0 : 1;
}
