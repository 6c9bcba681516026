#pragma once

// Marks a function, class or variable as part of its library's interface. All else is hidden.
#define MORZA_API __attribute__((visibility("default")))
