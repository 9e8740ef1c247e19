// Component types of the levels.

#include "app/register.h"

#include "level/AlphaPingPong.h"
#include "level/Controll.h"
#include "level/DeathEffect.h"
#include "level/Enemy.h"
#include "level/GameManager.h"
#include "level/InGameUI.h"
#include "level/Metrica.h"

void register_level_types(platform::TypeRegistry& types) {
    types.add<Metrica>("Metrica");
    types.add<GameManager>("GameManager");
    types.add<InGameUI>("InGameUI");
    types.add<Controll>("Controll");
    types.add<DeathEffect>("DeathEffect");
    types.add<AlphaPingPong>("AlphaPingPong");
    types.add<Enemy>("Enemy");
}
