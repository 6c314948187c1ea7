// QuorvelShaderTool <description.shader> <output.cso>
// Writes the compiled shader file for a shader description.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include "d3d11/ShaderFile.h"

namespace {

// Largest description accepted, 1048576 bytes.
constexpr std::size_t kMaxSource = 1 << 20;

// Returns the exit code so that main can report and leave in one statement. Bad input or output
// gives 1, wrong usage gives 2.
int Fail(const std::string& where, const std::string& what) {
  std::cerr << "QuorvelShaderTool: " << where << ": " << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: QuorvelShaderTool <description.shader> <output.cso>\n";
    return 2;
  }
  const std::string input = argv[1], output = argv[2];
  std::ifstream in(input, std::ios::binary);
  if (!in) return Fail(input, "cannot be opened");
  std::string text;
  // Asks for one byte beyond the limit: a file of exactly 1 MiB still passes, while a longer one
  // fills the extra byte and is refused without being read to its end.
  text.resize(kMaxSource + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxSource) return Fail(input, "larger than 1 MiB");
  ShaderFile::Shader shader;
  std::string error;
  if (!ShaderFile::ParseSource(text, &shader, &error)) return Fail(input, error);
  std::vector<BYTE> bytes;
  if (!ShaderFile::Write(shader, &bytes, &error)) return Fail(input, error);
  const std::string temporary = output + ".part";
  {
    // The inner block closes the stream, and so flushes it, before the rename puts the file in
    // place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return Fail(output, "cannot be written");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return Fail(output, "cannot be written");
  }
  // A half-written file never stands in for a shader.
  if (std::rename(temporary.c_str(), output.c_str()) != 0) return Fail(output, "cannot be replaced");
  return 0;
}
