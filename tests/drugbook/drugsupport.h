#pragma once

#include "modules.h"
#include "registry.h"
#include "driver.h"
#include "testsupport.h"

#include <QtTest>

namespace drugtest {

using his::test::click;
using his::test::control;
using his::test::expectNoModal;
using his::test::inModal;
using his::test::onModal;
using his::test::textOf;
using his::test::type;

}  // namespace drugtest
