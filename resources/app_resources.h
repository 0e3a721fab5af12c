// The templates and menus of the database list, the About box and the new
// database naming dialog.
#pragma once

namespace resources {
// Adds them to ui::Resources; later calls do nothing.
void RegisterAppResources();
}  // namespace resources
