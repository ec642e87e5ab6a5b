// A print engine that records what the canvas asks of it and answers as a test tells it to.
#pragma once

#include <string>
#include <vector>

#include "htmlayout.h"

struct measure_call {
    int scaled_width;
    int viewport_width;
    int viewport_height;
};

struct fake_print_engine {
    // Answers.
    HPRESULT load_result = HPR_OK;
    HPRESULT measure_result = HPR_OK;
    int measured_pages = 0;
    bool has_title = false;
    std::u16string title;
    // Records.
    int instances = 0;  // alive
    int created = 0;
    int loads = 0;
    std::vector<measure_call> measures;
    std::vector<int> rendered_pages;
    int element_uses = 0;
};

// The engine every call of this test program reaches; reset by each test.
extern fake_print_engine fake_engine;
