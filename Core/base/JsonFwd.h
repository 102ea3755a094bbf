#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>

// What a value header needs to declare its JSON coding; its source includes
// JsonCoding.h, which brings the whole of nlohmann/json.
namespace sorvane {

// Objects keep their keys in the order written; writers that need sorted keys sort themselves.
using Json = nlohmann::ordered_json;

// Any failure to read or write one of our JSON documents. Decoding is all or
// nothing: a value that throws this was not partly built.
class JsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace sorvane
