#include "vexa/app/windows/repository_page_factory.h"

namespace vexa {

namespace {

RepositoryPageMaker& maker() {
  static RepositoryPageMaker installed;
  return installed;
}

}  // namespace

void setRepositoryPageMaker(RepositoryPageMaker value) { maker() = std::move(value); }

const RepositoryPageMaker& repositoryPageMaker() { return maker(); }

}  // namespace vexa
