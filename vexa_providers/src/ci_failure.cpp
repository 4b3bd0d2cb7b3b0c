#include "vexa_providers/src/ci_failure.h"

namespace vexa {

CiFailure::CiFailure(QString description) : Failure(std::move(description)) {}

CiFailure::CiFailure(QString description, Flags flags) : Failure(std::move(description)), flags_(std::move(flags)) {}

}  // namespace vexa
