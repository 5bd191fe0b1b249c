// The component classes a dialog's form text may name, in the order they are registered.
#pragma once

#include <array>
#include <string_view>

#include "form_text.h"

namespace kelvo::forms {

inline constexpr size_t kRegisteredClassCount = 98;

const std::array<std::string_view, kRegisteredClassCount>& registeredClasses();

// The registered spelling of `name` (letter case ignored, as class look-up always was), or an
// empty view when the class is not registered.
std::string_view registeredClass(std::string_view name);

// Throws FormTextError naming the first object below the root whose class is not registered,
// or the second component of a name already taken (scripts find components by name). The root
// itself is read into the dialog window whatever class it names.
void checkFormComponents(const FormObject& root);

}  // namespace kelvo::forms
