#include "launcher/version_resource.h"

#include <QCoreApplication>

#ifndef VEXA_PRODUCT_VERSION
#error "VEXA_PRODUCT_VERSION comes from the build"
#endif

namespace vexa {

const VersionResource& versionResource() {
  static const VersionResource record{
      .fileVersion = QStringLiteral(VEXA_PRODUCT_VERSION),
      .productVersion = QStringLiteral(VEXA_PRODUCT_VERSION),
      .companyName = QStringLiteral("dev.vexa"),
      .fileDescription = QStringLiteral("vexa"),
      .internalName = QStringLiteral("vexa"),
      .productName = QStringLiteral("vexa"),
      .originalFilename = QStringLiteral("vexa"),
  };
  return record;
}

void applyVersionResource() {
  const VersionResource& record = versionResource();
  QCoreApplication::setApplicationName(record.productName);
  QCoreApplication::setApplicationVersion(record.productVersion);
  QCoreApplication::setOrganizationName(record.companyName);
}

}  // namespace vexa
