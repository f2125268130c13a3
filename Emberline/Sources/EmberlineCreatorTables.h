#pragma once

#include <span>

#include "Core/CCreatorRegistry.h"

// The creator tables of the classes the product's definitions use, in their
// registration order: the parameter converters', the parameters' and audio
// environment's, the parameter links', the host interface's, the filter
// generators', the process graph's, the visualisation collector's and the
// editor's. Every program that creates the application hands it this list;
// the framework registers its own table after it. [any thread]
std::span<const qln::CCreatorRecord* const> emberlineCreatorTables();
