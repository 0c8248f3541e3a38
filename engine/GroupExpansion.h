#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

class ITAVO;

// Expands member UIDs into the sources (clusters) and the fields (field-point sets) they stand
// for, in member order, each UID appended once. A group stands for its members, recursively; a
// group already expanded adds nothing when it is met again, so a group that contains itself,
// directly or through other groups, ends the walk instead of recursing without end. UIDs that
// name no group, cluster or field-point set are skipped. Appends to what the outputs hold.
void expandGroupMembers(const ITAVO& engine, const std::vector<uint64_t>& members,
                        std::vector<uint64_t>& sources, std::vector<uint64_t>& fields);

} // namespace velmora
