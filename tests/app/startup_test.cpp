// The runtime start-up: module information, argument vector, working folder.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/module.h"

namespace {

// The module record must have attribute 0 and version 1.1, and its name must be the title with the
// rest of the field zero-filled.
TEST(Module, InformationRecordNamesTheModule) {
  EXPECT_EQ(module_info.attribute, 0) << "user mode";
  EXPECT_EQ(module_info.version[0], 1);
  EXPECT_EQ(module_info.version[1], 1);
  EXPECT_STREQ(module_info.name, "KELApp_Title");
  // Checks every byte after the name, not only the terminator, so no stale bytes remain in the
  // field.
  for (std::size_t i = std::strlen("KELApp_Title"); i < sizeof module_info.name; ++i)
    EXPECT_EQ(module_info.name[i], '\0');
}

// Builds "arg0\0arg1\0…", with each string terminated, as the system passes arguments.
std::string Strings(int count) {
  std::string block;
  for (int i = 0; i < count; ++i) block += "arg" + std::to_string(i) + '\0';
  return block;
}

// Each case gives a raw argument block and the strings expected back. For example, "p\0a\0\0b\0"
// (7 bytes) yields four strings, one of them empty, and "prog\0tail" yields only "prog" because
// "tail" has no terminator.
TEST(Startup, ArgumentVectorTakesAtMost19StringsAndANull) {
  struct Case {
    const char* what;
    std::string block;
    bool nullBlock;
    std::vector<std::string> expected;
  };
  std::vector<std::string> first19;
  for (int i = 0; i < 19; ++i) first19.push_back("arg" + std::to_string(i));
  const Case cases[] = {
      {"empty block", "", false, {}},
      {"null block", "ignored", true, {}},
      {"program only", std::string("ms0:/game/prog\0", 15), false, {"ms0:/game/prog"}},
      {"empty strings count", std::string("p\0a\0\0b\0", 7), false, {"p", "a", "", "b"}},
      {"exactly 19", Strings(19), false, first19},
      {"25 are cut to 19", Strings(25), false, first19},
      {"unterminated last string is not taken", std::string("prog\0tail", 9), false, {"prog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.block;
    char* argv[MAX_ARGUMENTS + 1];
    // Fills the vector with 0xAB first, so the argv[argc] == nullptr check proves that
    // BuildArgumentVector wrote the terminating null itself.
    std::memset(argv, 0xAB, sizeof argv);
    const int argc = BuildArgumentVector(static_cast<SceSize>(block.size()),
                                         c.nullBlock ? nullptr : &block[0], argv);
    ASSERT_EQ(argc, static_cast<int>(c.expected.size()));
    for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.expected[i]);
    EXPECT_EQ(argv[argc], nullptr);
  }
}

std::string CurrentFolder() {
  char buffer[PATH_MAX] = {};
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(Startup, ProgramFolderBecomesTheWorkingFolder) {
  const std::string start = CurrentFolder();
  const std::string folder = start + "/startup_program_folder";
  // The result of mkdir is ignored, so a folder left by an earlier run does not fail the test.
  mkdir(folder.c_str(), 0755);

  // Only the folder part of the path has to exist; no EBOOT.PBP is created.
  EXPECT_TRUE(EnterProgramFolder((folder + "/EBOOT.PBP").c_str()));
  EXPECT_EQ(CurrentFolder(), folder);

  // Relative program paths resolve against where the program is now.
  ASSERT_EQ(chdir(start.c_str()), 0);
  EXPECT_TRUE(EnterProgramFolder("startup_program_folder/prog"));
  EXPECT_EQ(CurrentFolder(), folder);

  ASSERT_EQ(chdir(start.c_str()), 0);
  // "prog" contains no slash, so there is no folder to enter.
  EXPECT_FALSE(EnterProgramFolder("prog")) << "no folder in the path";
  EXPECT_FALSE(EnterProgramFolder("/no/such/folder/prog"));
  EXPECT_FALSE(EnterProgramFolder(nullptr));
  // None of the failing calls changed the working folder.
  EXPECT_EQ(CurrentFolder(), start);
}

}  // namespace
