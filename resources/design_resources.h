// The templates and menus of the design view, the field list and the column
// definition dialog.
#pragma once

namespace resources {
// Adds them to ui::Resources once; later calls do nothing.
void RegisterDesignResources();
}  // namespace resources
