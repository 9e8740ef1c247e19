#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Bad input from outside (a broken file, a corrupt save, a bad command line or script line).
// The message names the file and what is wrong; the command turns it into exit code 2.
class BadInput : public std::runtime_error {
public:
    explicit BadInput(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
