// One Zarvo instance made in-process and attached to a recording host.
#pragma once

#include <gtest/gtest.h>

#include "PluginHarness.h"
#include "plugin/Zarvo.h"

class ZarvoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.bind();
        AudioEffect* made = createEffectInstance(&HostRecorder::callback);
        HostRecorder::unbind();
        ASSERT_NE(made, nullptr);
        zarvo = static_cast<Zarvo*>(made);
        zarvo->getAeffect()->user = &host;
    }
    void TearDown() override {
        if (zarvo) zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    }

    HostRecorder host;
    Zarvo* zarvo = nullptr;
};
