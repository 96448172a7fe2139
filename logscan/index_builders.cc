// The choice of the index builder a run takes.
#include "logscan/index_builders.h"

namespace {

// The builder that every fill takes, once one is chosen.
const IndexBuilder* ChosenBuilder = nullptr;

}  // namespace

std::string ChooseIndexBuilder(std::string_view name) {
  std::string names;
  for (const IndexBuilder& builder : IndexBuilders()) {
    if (name.empty() ? &builder == &IndexBuilders().back() : name == builder.name) {
      ChosenBuilder = &builder;
      return {};
    }
    names += names.empty() ? "" : " ";
    names += builder.name;
  }
  return "no index builder \"" + std::string(name) + "\" on this processor; it has: " + names;
}

const IndexBuilder& RunIndexBuilder() {
  static const IndexBuilder& widest = IndexBuilders().back();
  return ChosenBuilder != nullptr ? *ChosenBuilder : widest;
}
