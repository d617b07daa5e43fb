// The loaders the fault tests run, each over small resources made once in a
// folder of its own. A loader joins with one row in LoaderCases(): a name
// and a function that loads, describes what the load holds (sizes, pixels,
// glyphs, bytes), releases what it made and tells whether it loaded.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct LoaderCase {
  const char* name;
  // Loads, appends what the load holds to *held (when loaded; within the
  // room reserved there, so that it allocates nothing), releases what it
  // made; whether it loaded.
  std::function<bool(std::string* held)> load;
  bool folderRoot = true;      // resources from ResourceFolder(), else from "Res/" in an archive
};

inline void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

// The folder holding the resources, with a trailing slash: the resource root
// of the cases with folderRoot.
std::string ResourceFolder();

std::vector<LoaderCase> LoaderCases();
