#pragma once
#include <cstddef>
#include <string>

namespace launcher::testing {

// Objects nested `levels` deep, each level carrying more members after the nested one: the
// shape that once made the reader copy deep values whenever an object grew.
inline std::string deep_json(std::size_t levels) {
  std::string text;
  text.reserve(levels * 30);
  for (std::size_t i = 0; i < levels; ++i) text += "{\"d\":[";
  text += "0";
  for (std::size_t i = 0; i < levels; ++i) text += "],\"x\":1,\"y\":[2],\"z\":{\"w\":3}}";
  return text;
}

}  // namespace launcher::testing
