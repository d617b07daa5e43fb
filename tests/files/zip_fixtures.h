// Zip archives made on the fly with minizip's zip interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipMember {
  std::string name;
  std::vector<uint8_t> data;
  int method = 8;                   // 0 stored, 8 deflate; others are written raw
  const char* password = nullptr;   // traditional PKWARE encryption when set
};

// Writes the archive; false when minizip reports a failure.
bool WriteZip(const std::string& path, const std::vector<ZipMember>& members);
