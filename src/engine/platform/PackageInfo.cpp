/*
 * Keeps one process-wide package identifier, created from the default on first use and never
 * freed, so returned references stay valid.
 */
#include "engine/platform/PackageInfo.h"

namespace engine {

namespace {
std::string& current() {
    static std::string* id = new std::string(PackageInfo::DEFAULT_PACKAGE_ID);
    return *id;
}
}  // namespace

const std::string& PackageInfo::packageId() { return current(); }

void PackageInfo::setPackageId(const std::string& id) { current() = id.empty() ? DEFAULT_PACKAGE_ID : id; }

}  // namespace engine
