#pragma once
// The customization data model shared by the customization menu and the customization debug panel: the
// colour keys, the model parts, the sixteen records (model parts, kept and ending materials, material
// sets, button colours, visor types), index tables over the records' members, and the small text
// helpers of the status line and the log.
//
// Colour keys. A key names one colour choice; the same text is the caption of its colour button, the key
// left over from a material's name once its tags are removed, and, with its first letter in lower case,
// the member that holds its material or button colour ("BlackAlt2" is `blackAlt2`).
//   main keys   13 colours (Black ... Yellow) in four variants (plain, 2, Alt, Alt2): 52 keys
//   BlackSolid  a 53rd key of the face's colour set and of visor type 0, fifth after `blackAlt2`
//   skin tones  Tan ... Tan8, Brown ... Brown8: 16 keys
//
// Sections:
//   Key lists     the keys as X-macro lists: X(member, "Key")
//   Parts         the seven model parts in part order
//   Records       Model, the button colours, the kept and ending materials, the material sets, visor types
//   Index tables  members of a record by key index, for the grids, the lists and the status line
//   Text helpers  colour key of a material name, the name without the copy suffix, numbers as text

#include "platform/compat.h"
#include "platform/fields.h"
#include "platform/gui.h"
#include "platform/math.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// ------------------------------------------------------------------------------------------ Key lists

// The four Black keys, which come before BlackSolid in the 53-member records.
#define CUSTOMIZATION_BLACK_KEYS(X) \
    X(black, "Black") X(black2, "Black2") X(blackAlt, "BlackAlt") X(blackAlt2, "BlackAlt2")

// The other 48 main keys, Blue to YellowAlt2.
#define CUSTOMIZATION_OTHER_MAIN_KEYS(X)                                                                   \
    X(blue, "Blue") X(blue2, "Blue2") X(blueAlt, "BlueAlt") X(blueAlt2, "BlueAlt2")                        \
    X(brown, "Brown") X(brown2, "Brown2") X(brownAlt, "BrownAlt") X(brownAlt2, "BrownAlt2")                \
    X(cyan, "Cyan") X(cyan2, "Cyan2") X(cyanAlt, "CyanAlt") X(cyanAlt2, "CyanAlt2")                        \
    X(green, "Green") X(green2, "Green2") X(greenAlt, "GreenAlt") X(greenAlt2, "GreenAlt2")                \
    X(grey, "Grey") X(grey2, "Grey2") X(greyAlt, "GreyAlt") X(greyAlt2, "GreyAlt2")                        \
    X(orange, "Orange") X(orange2, "Orange2") X(orangeAlt, "OrangeAlt") X(orangeAlt2, "OrangeAlt2")        \
    X(pink, "Pink") X(pink2, "Pink2") X(pinkAlt, "PinkAlt") X(pinkAlt2, "PinkAlt2")                        \
    X(purple, "Purple") X(purple2, "Purple2") X(purpleAlt, "PurpleAlt") X(purpleAlt2, "PurpleAlt2")        \
    X(red, "Red") X(red2, "Red2") X(redAlt, "RedAlt") X(redAlt2, "RedAlt2")                                \
    X(tan, "Tan") X(tan2, "Tan2") X(tanAlt, "TanAlt") X(tanAlt2, "TanAlt2")                                \
    X(white, "White") X(white2, "White2") X(whiteAlt, "WhiteAlt") X(whiteAlt2, "WhiteAlt2")                \
    X(yellow, "Yellow") X(yellow2, "Yellow2") X(yellowAlt, "YellowAlt") X(yellowAlt2, "YellowAlt2")

// The 52 main keys in main-key order.
#define CUSTOMIZATION_MAIN_KEYS(X) CUSTOMIZATION_BLACK_KEYS(X) CUSTOMIZATION_OTHER_MAIN_KEYS(X)

// The 53 keys of the face's colour set and of visor type 0: BlackSolid fifth.
#define CUSTOMIZATION_SOLID_KEYS(X) \
    CUSTOMIZATION_BLACK_KEYS(X) X(blackSolid, "BlackSolid") CUSTOMIZATION_OTHER_MAIN_KEYS(X)

// The 16 skin tones in skin-tone order.
#define CUSTOMIZATION_SKIN_TONES(X)                                                                        \
    X(tan, "Tan") X(tan2, "Tan2") X(tan3, "Tan3") X(tan4, "Tan4")                                          \
    X(tan5, "Tan5") X(tan6, "Tan6") X(tan7, "Tan7") X(tan8, "Tan8")                                        \
    X(brown, "Brown") X(brown2, "Brown2") X(brown3, "Brown3") X(brown4, "Brown4")                          \
    X(brown5, "Brown5") X(brown6, "Brown6") X(brown7, "Brown7") X(brown8, "Brown8")

#define CUSTOMIZATION_MATERIAL_MEMBER(member, key) platform::MaterialRef member;
#define CUSTOMIZATION_COLOR_MEMBER(member, key) platform::Color member{0.0f, 0.0f, 0.0f, 0.0f};
#define CUSTOMIZATION_DESCRIBE_MEMBER(member, key) t.field(#member, &Self::member);
#define CUSTOMIZATION_MEMBER_POINTER(member, key) &R::member,
#define CUSTOMIZATION_KEY_TEXT(member, key) std::string_view(key),

namespace customization {

inline constexpr size_t k_main_key_count = 52;
inline constexpr size_t k_solid_key_count = 53;
inline constexpr size_t k_skin_tone_count = 16;

// The captions of the 52 main keys, the 53 keys with BlackSolid and the 16 skin tones, in member order.
inline constexpr std::array<std::string_view, k_main_key_count> k_main_keys = {
    CUSTOMIZATION_MAIN_KEYS(CUSTOMIZATION_KEY_TEXT)};
inline constexpr std::array<std::string_view, k_solid_key_count> k_solid_keys = {
    CUSTOMIZATION_SOLID_KEYS(CUSTOMIZATION_KEY_TEXT)};
inline constexpr std::array<std::string_view, k_skin_tone_count> k_skin_tones = {
    CUSTOMIZATION_SKIN_TONES(CUSTOMIZATION_KEY_TEXT)};
inline constexpr std::string_view k_black_solid = "BlackSolid";

// ---------------------------------------------------------------------------------------------- Parts

// The seven model parts in part order: the order of the search, the first selection, the bake and the log.
enum class Part { body, face, mask, hood, visor1, visor2, visor3 };
inline constexpr size_t k_part_count = 7;
inline constexpr std::array<Part, k_part_count> k_parts = {Part::body,   Part::face,   Part::mask,  Part::hood,
                                                          Part::visor1, Part::visor2, Part::visor3};
// The child object name, part button caption, panel title and log prefix of each part.
inline constexpr std::array<std::string_view, k_part_count> k_part_names = {"Body",   "Face",   "Mask",  "Hood",
                                                                            "Visor1", "Visor2", "Visor3"};

inline constexpr std::string_view part_name(Part p) { return k_part_names[static_cast<size_t>(p)]; }

// ------------------------------------------------------------------------------------------- Records

// The seven part objects, found among the panel's children at start-up.
struct Model {
    platform::ObjectRef body;
    platform::ObjectRef face;
    platform::ObjectRef mask;
    platform::ObjectRef hood;
    platform::ObjectRef visor1;
    platform::ObjectRef visor2;
    platform::ObjectRef visor3;

    // The part's object.
    const platform::ObjectRef& operator[](Part p) const {
        static constexpr std::array<platform::ObjectRef Model::*, k_part_count> members = {
            &Model::body, &Model::face, &Model::mask, &Model::hood, &Model::visor1, &Model::visor2, &Model::visor3};
        return this->*members[static_cast<size_t>(p)];
    }
};

// Background colour of each main colour button and status colour of each main key.
struct MainButtonColors {
    CUSTOMIZATION_MAIN_KEYS(CUSTOMIZATION_COLOR_MEMBER)
    static void describe(platform::FieldTable<MainButtonColors>& t) {
        using Self = MainButtonColors;
        CUSTOMIZATION_MAIN_KEYS(CUSTOMIZATION_DESCRIBE_MEMBER)
    }
};

// The same for the 16 skin tones.
struct FaceType1ButtonColors {
    CUSTOMIZATION_SKIN_TONES(CUSTOMIZATION_COLOR_MEMBER)
    static void describe(platform::FieldTable<FaceType1ButtonColors>& t) {
        using Self = FaceType1ButtonColors;
        CUSTOMIZATION_SKIN_TONES(CUSTOMIZATION_DESCRIBE_MEMBER)
    }
};

// One material per part: the kept materials (StartingMaterials) and the materials worn at quit
// (EndingMaterials) share this shape.
#define CUSTOMIZATION_PART_MATERIALS                                                                       \
    platform::MaterialRef body;                                                                            \
    platform::MaterialRef face;                                                                            \
    platform::MaterialRef mask;                                                                            \
    platform::MaterialRef hood;                                                                            \
    platform::MaterialRef visor1;                                                                          \
    platform::MaterialRef visor2;                                                                          \
    platform::MaterialRef visor3;

// The kept material of each part: recorded at start-up, replaced by colour presses, put back at quit.
struct StartingMaterials {
    CUSTOMIZATION_PART_MATERIALS
};

// The material each part wore at quit before its kept material was put back.
struct EndingMaterials {
    CUSTOMIZATION_PART_MATERIALS
};

#undef CUSTOMIZATION_PART_MATERIALS

// The member of a part in StartingMaterials or EndingMaterials.
template <class R>
platform::MaterialRef& part_material(R& record, Part p) {
    static constexpr std::array<platform::MaterialRef R::*, k_part_count> members = {
        &R::body, &R::face, &R::mask, &R::hood, &R::visor1, &R::visor2, &R::visor3};
    return record.*members[static_cast<size_t>(p)];
}

// A material set of the 52 main keys.
#define CUSTOMIZATION_MAIN_SET(Name)                                                                       \
    struct Name {                                                                                          \
        CUSTOMIZATION_MAIN_KEYS(CUSTOMIZATION_MATERIAL_MEMBER)                                             \
        static void describe(platform::FieldTable<Name>& t) {                                              \
            using Self = Name;                                                                             \
            CUSTOMIZATION_MAIN_KEYS(CUSTOMIZATION_DESCRIBE_MEMBER)                                         \
        }                                                                                                  \
    };

// A material set of the 52 main keys and BlackSolid.
#define CUSTOMIZATION_SOLID_SET(Name)                                                                      \
    struct Name {                                                                                          \
        CUSTOMIZATION_SOLID_KEYS(CUSTOMIZATION_MATERIAL_MEMBER)                                            \
        static void describe(platform::FieldTable<Name>& t) {                                              \
            using Self = Name;                                                                             \
            CUSTOMIZATION_SOLID_KEYS(CUSTOMIZATION_DESCRIBE_MEMBER)                                        \
        }                                                                                                  \
    };

// The 52 materials of body, mask and hood.
CUSTOMIZATION_MAIN_SET(UniformMaterials)

// The 16 skin-tone materials of the face (face type 1).
struct FaceType1Materials {
    CUSTOMIZATION_SKIN_TONES(CUSTOMIZATION_MATERIAL_MEMBER)
    static void describe(platform::FieldTable<FaceType1Materials>& t) {
        using Self = FaceType1Materials;
        CUSTOMIZATION_SKIN_TONES(CUSTOMIZATION_DESCRIBE_MEMBER)
    }
};

// The 53 colour materials of the face (face type 2).
CUSTOMIZATION_SOLID_SET(FaceType2Materials)
// The visor materials of visor types 0 (53, with BlackSolid) to 4 (52 each).
CUSTOMIZATION_SOLID_SET(VisorType0Materials)
CUSTOMIZATION_MAIN_SET(VisorType1Materials)
CUSTOMIZATION_MAIN_SET(VisorType2Materials)
CUSTOMIZATION_MAIN_SET(VisorType3Materials)
CUSTOMIZATION_MAIN_SET(VisorType4Materials)

#undef CUSTOMIZATION_MAIN_SET
#undef CUSTOMIZATION_SOLID_SET

// A visor's material in each visor type (in the visor's chosen colour) and the visor type in use.
#define CUSTOMIZATION_VISOR_TYPES(Name, initialType)                                                       \
    struct Name {                                                                                          \
        platform::MaterialRef type0CurrentMaterial;                                                        \
        platform::MaterialRef type1CurrentMaterial;                                                        \
        platform::MaterialRef type2CurrentMaterial;                                                        \
        platform::MaterialRef type3CurrentMaterial;                                                        \
        platform::MaterialRef type4CurrentMaterial;                                                        \
        float typeSelected = initialType;                                                                  \
    };

CUSTOMIZATION_VISOR_TYPES(Visor1Types, 1.0f)
CUSTOMIZATION_VISOR_TYPES(Visor2Types, 4.0f)
CUSTOMIZATION_VISOR_TYPES(Visor3Types, 2.0f)

#undef CUSTOMIZATION_VISOR_TYPES

// The current material of visor type `type` (0 to 4) in a visor's record.
template <class R>
platform::MaterialRef& type_material(R& record, int type) {
    static constexpr std::array<platform::MaterialRef R::*, 5> members = {
        &R::type0CurrentMaterial, &R::type1CurrentMaterial, &R::type2CurrentMaterial, &R::type3CurrentMaterial,
        &R::type4CurrentMaterial};
    return record.*members[static_cast<size_t>(type)];
}

// The visor type that `typeSelected` names when it holds exactly 0, 1, 2, 3 or 4; -1 otherwise.
inline int selected_type(float typeSelected) {
    for (int k = 0; k < 5; ++k) {
        if (typeSelected == static_cast<float>(k)) return k;
    }
    return -1;
}

// ------------------------------------------------------------------------------------- Index tables

// The members of a record that has the 52 main keys, by main-key index (the 53-member records too).
template <class R, class F>
inline constexpr std::array<F R::*, k_main_key_count> k_main_members = {
    CUSTOMIZATION_MAIN_KEYS(CUSTOMIZATION_MEMBER_POINTER)};
// The members of a 53-member record in member order (BlackSolid fifth).
template <class R, class F>
inline constexpr std::array<F R::*, k_solid_key_count> k_solid_members = {
    CUSTOMIZATION_SOLID_KEYS(CUSTOMIZATION_MEMBER_POINTER)};
// The members of a skin-tone record in skin-tone order.
template <class R, class F>
inline constexpr std::array<F R::*, k_skin_tone_count> k_skin_tone_members = {
    CUSTOMIZATION_SKIN_TONES(CUSTOMIZATION_MEMBER_POINTER)};

// The material of main key `index` in a set of 52 or 53 materials.
template <class R>
const platform::MaterialRef& main_material(const R& set, size_t index) {
    return set.*k_main_members<R, platform::MaterialRef>[index];
}
// The colour of main key `index`.
inline const platform::Color& main_color(const MainButtonColors& colors, size_t index) {
    return colors.*k_main_members<MainButtonColors, platform::Color>[index];
}
// The material of skin tone `index`.
inline const platform::MaterialRef& skin_tone_material(const FaceType1Materials& set, size_t index) {
    return set.*k_skin_tone_members<FaceType1Materials, platform::MaterialRef>[index];
}
// The colour of skin tone `index`.
inline const platform::Color& skin_tone_color(const FaceType1ButtonColors& colors, size_t index) {
    return colors.*k_skin_tone_members<FaceType1ButtonColors, platform::Color>[index];
}

// Appends every material of a set to a list, in member order, unset members as unset entries.
template <class R>
void append_main_set(std::vector<platform::MaterialRef>& list, const R& set) {
    for (auto member : k_main_members<R, platform::MaterialRef>) list.push_back(set.*member);
}
template <class R>
void append_solid_set(std::vector<platform::MaterialRef>& list, const R& set) {
    for (auto member : k_solid_members<R, platform::MaterialRef>) list.push_back(set.*member);
}
inline void append_skin_tone_set(std::vector<platform::MaterialRef>& list, const FaceType1Materials& set) {
    for (auto member : k_skin_tone_members<FaceType1Materials, platform::MaterialRef>) list.push_back(set.*member);
}

// ------------------------------------------------------------------------------------- Text helpers

// Removes every occurrence of `part` from `text`, left to right, without looking again at what the
// removal joins together.
inline void erase_all(std::string& text, std::string_view part) {
    if (part.empty()) return;
    size_t at = text.find(part);
    while (at != std::string::npos) {
        text.erase(at, part.size());
        at = text.find(part, at);
    }
}

// The tags that a material name may carry beside its colour key, in the order they are removed.
inline constexpr std::array<std::string_view, 9> k_material_tags = {
    "Uniform", "Visor", "Face", platform::k_instance_suffix, "T0", "T1", "T2", "T3", "T4"};

// Turns a material's name into its colour key in place ("Red2VisorT2 (Instance)" -> "Red2").
inline void strip_material_tags(std::string& name) {
    for (std::string_view tag : k_material_tags) erase_all(name, tag);
}

// Appends a float in its shortest decimal form (whole numbers without a decimal point).
inline void append_number(std::string& out, float value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// Named colours of the panels.
inline constexpr platform::Color k_white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr platform::Color k_grey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr platform::Color k_black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr platform::Color k_green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr platform::Color k_red{1.0f, 0.0f, 0.0f, 1.0f};

}  // namespace customization

#undef CUSTOMIZATION_MATERIAL_MEMBER
#undef CUSTOMIZATION_COLOR_MEMBER
#undef CUSTOMIZATION_DESCRIBE_MEMBER
#undef CUSTOMIZATION_MEMBER_POINTER
#undef CUSTOMIZATION_KEY_TEXT
