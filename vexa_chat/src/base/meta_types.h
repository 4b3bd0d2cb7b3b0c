#pragma once

// Types that travel through queued signals between threads. Every header whose signals carry one of
// them includes this first, so the declaration comes before any use.
#include <QMetaType>
#include <exception>

Q_DECLARE_METATYPE(std::exception_ptr)
