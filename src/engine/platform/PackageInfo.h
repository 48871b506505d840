#pragma once
// The application's package identifier, as the platform reports it for this build.
#include <string>

namespace engine {

class PackageInfo {
public:
    static inline const std::string DEFAULT_PACKAGE_ID = "com.nitrolanes.game";
    static const std::string& packageId();
    static void setPackageId(const std::string& id);  // tests; empty restores the build's
};

}  // namespace engine
