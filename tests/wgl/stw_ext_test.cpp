#include "wgl_fixture.h"
