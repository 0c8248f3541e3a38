#pragma once

// The subjects and properties of the command keys that several end-to-end tests send, by the
// names the tests use; a key used by one test file alone stays in that file.

#include <cstdint>

namespace velmora::test {

// Subjects.
constexpr std::uint32_t environmentSubject = 2, factory = 3, clusterSubject = 5, modelSubject = 7, simulation = 9,
                        measurementSubject = 10, groupSubject = 11;

// Properties.
constexpr std::uint32_t temperature = 5, pathProperty = 6, calculate = 34, fieldpoints = 36, stimulus = 40,
                        measurement = 42, group = 43, members = 44, notifications = 51, reset = 62, predefined = 69,
                        driveLevel = 75, ampRack = 77;

} // namespace velmora::test
