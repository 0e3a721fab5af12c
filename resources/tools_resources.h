// The templates and menus of the record tools' dialogs.
#pragma once

namespace resources {
// Adds them to ui::Resources once; later calls do nothing.
void RegisterToolsResources();
}  // namespace resources
