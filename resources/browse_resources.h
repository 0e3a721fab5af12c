// The record browser's template and soft-key menu.
#pragma once

namespace resources {
// Adds them to ui::Resources; later calls do nothing.
void RegisterBrowseResources();
}  // namespace resources
