#pragma once

#include <QString>

namespace vexa {

// The launcher's version record, compiled in from the build. The product version is the
// project's version, "+", and the build number.
struct VersionResource {
  QString fileVersion;
  QString productVersion;
  QString companyName;
  QString fileDescription;
  QString internalName;
  QString productName;
  QString originalFilename;
};

const VersionResource& versionResource();

// Makes the record the running Qt application's name, version and organisation, which is where
// the application module reads them from.
void applyVersionResource();

}  // namespace vexa
