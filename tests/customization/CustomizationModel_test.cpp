// The customization data model: material names reduced to colour keys, the records' member order and
// the visor type that a float names.

#include "customization/CustomizationModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CustomizationModel, MaterialNamesReduceToTheirColourKey) {
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"Red2VisorT2", "Red2"},
        {"Red2VisorT2 (Instance)", "Red2"},
        {"VisorT2Red2", "Red2"},
        {"UniformBlueAlt", "BlueAlt"},
        {"BlueAltUniform (Instance)", "BlueAlt"},
        {"FaceTan3", "Tan3"},
        {"Tan2FaceT2", "Tan2"},          // "T2" is removed, the "Tan2" key keeps its own 2
        {"BlackSolidVisorT0", "BlackSolid"},
        {"GreyAlt2T4Visor", "GreyAlt2"},
        {"Mystery", "Mystery"},          // outside the naming contract: left as it is
        {"UniUniformform", "Uniform"},   // a removal does not look again at what it joins
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        customization::strip_material_tags(name);
        EXPECT_EQ(name, c.key) << c.name;
    }
}

TEST(CustomizationModel, RecordsListTheirMembersInKeyOrder) {
    // 52 main keys colour by colour; BlackSolid fifth in the 53-member sets; Tan before Brown tones.
    EXPECT_EQ(customization::k_main_keys.size(), 52u);
    EXPECT_EQ(customization::k_main_keys[4], "Blue");
    EXPECT_EQ(customization::k_main_keys[3], "BlackAlt2");
    EXPECT_EQ(customization::k_main_keys[51], "YellowAlt2");
    EXPECT_EQ(customization::k_solid_keys[4], "BlackSolid");
    EXPECT_EQ(customization::k_solid_keys[5], "Blue");
    EXPECT_EQ(customization::k_skin_tones[7], "Tan8");
    EXPECT_EQ(customization::k_skin_tones[8], "Brown");

    customization::FaceType2Materials face2;
    customization::VisorType1Materials visor1;
    auto solid = std::make_shared<platform::Material>();
    auto blue = std::make_shared<platform::Material>();
    face2.blackSolid = solid;
    face2.blue = blue;
    visor1.blue = blue;
    std::vector<platform::MaterialRef> face2List;
    std::vector<platform::MaterialRef> visor1List;
    customization::append_solid_set(face2List, face2);
    customization::append_main_set(visor1List, visor1);
    ASSERT_EQ(face2List.size(), 53u);
    ASSERT_EQ(visor1List.size(), 52u);
    EXPECT_EQ(face2List[4], solid);
    EXPECT_EQ(face2List[5], blue);
    EXPECT_EQ(visor1List[4], blue);
    EXPECT_FALSE(face2List[0]);  // unset members are listed as unset entries
    // The main grid's key 4 (Blue) names the same member in a 53-member set.
    EXPECT_EQ(customization::main_material(face2, 4), blue);
}

TEST(CustomizationModel, VisorTypeSelectedCountsOnlyWholeValuesZeroToFour) {
    EXPECT_EQ(customization::selected_type(0.0f), 0);
    EXPECT_EQ(customization::selected_type(4.0f), 4);
    EXPECT_EQ(customization::selected_type(2.5f), -1);
    EXPECT_EQ(customization::selected_type(5.0f), -1);
    EXPECT_EQ(customization::selected_type(-1.0f), -1);

    const customization::Visor1Types v1;
    const customization::Visor2Types v2;
    const customization::Visor3Types v3;
    EXPECT_EQ(v1.typeSelected, 1.0f);
    EXPECT_EQ(v2.typeSelected, 4.0f);
    EXPECT_EQ(v3.typeSelected, 2.0f);
}

}  // namespace
