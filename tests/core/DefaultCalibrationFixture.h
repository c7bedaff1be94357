// A test fixture that starts from the built-in calibration and no recorded ranges, and clears both after.
#pragma once

#include "core/waveform/CalibrationADConverters.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

class DefaultCalibrationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChannelADRange = {};
        setDefaultCalibration();
    }
    void TearDown() override
    {
        ADCalibrationTable = {};
        ChannelADRange = {};
    }
    TempFolder dir;
};
