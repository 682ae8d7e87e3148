/*
 * Bundles a lookup table with the inputs it reads, so that a test can set values and look at the
 * rows made from them. The constructor writes each value to the script as the x component of v0,
 * v1 and so on, then adds one function over those names. Rows and key come from Update, so it has
 * to run after a change of input and before Entry or Key.
 */
#pragma once
// A lookup table of one function over variables v0..vN of an interpreter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

struct SLookupRig {
    CVxScriptParser script;
    Tintora::CVxMetaDataStorage layer;
    std::unique_ptr<CVxShaderLookupTable> table;
    std::shared_ptr<KG::ColorConvertParams> params;
    u32 kind = 0;

    // values[n] is vn.x; further components through SetComponent.
    SLookupRig(u32 kindIn, const std::vector<f64>& values, const char* swizzle = "0r,0g,0b,0a") : kind(kindIn) {
        table = std::make_unique<CVxShaderLookupTable>(0);
        std::string names;
        for (size_t n = 0; n < values.size(); ++n) {
            names += (n ? ",v" : "v") + std::to_string(n);
            SetComponent(u32(n), 0, values[n]);
        }
        EXPECT_TRUE(table->AddFunction(kind, swizzle, names.c_str()));
    }
    void SetComponent(u32 n, u32 c, f64 value) {
        char e[256];
        const std::string name = "v" + std::to_string(n) + "." + "xyzw"[c];
        ASSERT_TRUE(script.SetVariable(name.c_str(), e, value)) << e;
    }
    void Update(const char* name = "Table") { table->Update(&script, &layer, name, params); }
    // Entry i of the function's channel c.
    float Entry(u32 c, u32 i) const {
        const CVxShaderLookupTable::CFunction* f = table->GetFunction(0);
        // m_Channels[c] is a float index, row * 4096 + channel, and entries lie 4 floats apart:
        // 4097 with i = 2 reads float 4105.
        return table->GetRows()[f->m_Channels[c] + 4 * i];
    }
    moxcore::utility::Guid Key() const { return table->GetContentKey(); }
};
