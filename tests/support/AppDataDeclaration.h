#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "Core/CAppDataItem.h"
#include "Core/CObject.h"

namespace qln::test {

// Declares an application-data item under `scope` as the data definitions
// do: an object named `holder` with an "appdata" child whose `file` is
// `fileText`. Returns the holder.
inline CObject& declareAppData(CObject& scope, std::string_view holder, std::string_view fileText) {
  auto declaration = std::make_unique<CObject>();
  declaration->setName(CAppDataItem::kDeclarationName);
  EXPECT_FALSE(declaration->setAttr(CAppDataItem::kAttrFile, fileText));
  auto named = std::make_unique<CObject>();
  named->setName(holder);
  CObject& result = *named;
  EXPECT_FALSE(named->addChild(std::move(declaration)));
  EXPECT_FALSE(scope.addChild(std::move(named)));
  return result;
}

}  // namespace qln::test
