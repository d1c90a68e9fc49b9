// Whole files as bytes, for tests of what is written and read back.
#ifndef TAVIK_TEST_FILE_BYTES_H
#define TAVIK_TEST_FILE_BYTES_H

#include <fstream>
#include <sstream>
#include <string>

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

#endif
