// File access with the system's conventions.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/io.h"

namespace {

// Relative path, so the file is created in the working directory.
constexpr const char* PATH = "io_test_file.bin";

// Builds the code expected for a POSIX error: 0x80010000 with the errno in the low bits, a
// negative int; ENOENT (2) gives 0x80010002.
int SystemError(int error) { return static_cast<int>(0x80010000u | static_cast<unsigned>(error)); }

TEST(Io, WriteSeekAndReadBack) {
  const SceUID out = sceIoOpen(PATH, PSP_O_WRONLY | PSP_O_CREAT | PSP_O_TRUNC, 0644);
  ASSERT_GT(out, 0);
  EXPECT_EQ(sceIoWrite(out, "0123456789", 10), 10);
  EXPECT_EQ(sceIoClose(out), 0);

  const SceUID in = sceIoOpen(PATH, PSP_O_RDONLY, 0777);
  ASSERT_GT(in, 0);
  // Seeking returns the new offset.
  EXPECT_EQ(sceIoLseek(in, 0, PSP_SEEK_END), 10) << "offset 0 from the end is the size";
  EXPECT_EQ(sceIoLseek(in, 3, PSP_SEEK_SET), 3);
  char buffer[64] = {};
  EXPECT_EQ(sceIoRead(in, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  // From offset 7 only 3 bytes are left, fewer than asked for.
  EXPECT_EQ(sceIoRead(in, buffer, sizeof buffer), 3);
  EXPECT_EQ(sceIoRead(in, buffer, sizeof buffer), 0) << "0 at the end";
  EXPECT_EQ(sceIoClose(in), 0);
}

TEST(Io, FailuresAreNegativeCodes) {
  EXPECT_EQ(sceIoOpen("no/such/file", PSP_O_RDONLY, 0777), SystemError(ENOENT));
  EXPECT_LT(sceIoOpen(nullptr, PSP_O_RDONLY, 0777), 0);

  const SceUID fd = sceIoOpen(PATH, PSP_O_RDWR | PSP_O_CREAT, 0644);
  ASSERT_GT(fd, 0);
  EXPECT_LT(sceIoLseek(fd, 0, 7), 0) << "unknown whence";
  // An offset before the start of the file is refused.
  EXPECT_LT(sceIoLseek(fd, -5, PSP_SEEK_SET), 0);
  ASSERT_EQ(sceIoClose(fd), 0);

  const SceUID readOnly = sceIoOpen(PATH, PSP_O_RDONLY, 0777);
  ASSERT_GT(readOnly, 0);
  EXPECT_LT(sceIoWrite(readOnly, "x", 1), 0);
  EXPECT_EQ(sceIoClose(readOnly), 0);

  // Closed, never opened, 0 and negative descriptors reach no file.
  char byte;
  // fd and readOnly are already closed by now, and 0 is never handed out, as the last test checks.
  for (SceUID bad : {fd, readOnly, SceUID{0}, SceUID{-1}, SceUID{99999}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(sceIoRead(bad, &byte, 1), SystemError(EBADF));
    EXPECT_EQ(sceIoWrite(bad, &byte, 1), SystemError(EBADF));
    EXPECT_EQ(sceIoLseek(bad, 0, PSP_SEEK_SET), SystemError(EBADF));
    EXPECT_EQ(sceIoClose(bad), SystemError(EBADF));
  }
}

TEST(Io, DescriptorIsNeverZeroEvenWhenThePosixOneIs) {
  // With standard input closed, POSIX hands out descriptor 0 next.
  const int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  close(0);
  const SceUID fd = sceIoOpen(PATH, PSP_O_RDONLY | PSP_O_CREAT, 0644);
  // The descriptor returned is above 0 even though the POSIX one beneath it is 0.
  EXPECT_GT(fd, 0);
  EXPECT_EQ(sceIoClose(fd), 0);
  // Puts standard input back and drops the spare copy.
  dup2(savedStdin, 0);
  close(savedStdin);
}

}  // namespace
