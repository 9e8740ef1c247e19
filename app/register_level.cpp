// Component types of the levels.

#include "app/register.h"

#include "level/AlphaPingPong.h"
#include "level/ButtonZfix.h"
#include "level/Controll.h"
#include "level/DeathEffect.h"
#include "level/EarthSpikes.h"
#include "level/Enemy.h"
#include "level/FireBall.h"
#include "level/GameManager.h"
#include "level/Hypno1.h"
#include "level/InGameUI.h"
#include "level/Lightning1.h"
#include "level/Metrica.h"
#include "level/Point.h"
#include "level/Rotate.h"
#include "level/Tutorial2.h"
#include "level/WaterBlast.h"
#include "level/delayBoom.h"
#include "level/removeRender.h"

// Adds the component types of level play to the registry it is given, each under a string equal to
// its class name. It keeps no state of its own, and register_all_types calls it after the engine's
// types are in.
void register_level_types(platform::TypeRegistry& types) {
    types.add<Metrica>("Metrica");
    types.add<GameManager>("GameManager");
    types.add<InGameUI>("InGameUI");
    types.add<Controll>("Controll");
    types.add<DeathEffect>("DeathEffect");
    types.add<AlphaPingPong>("AlphaPingPong");
    types.add<Enemy>("Enemy");
    types.add<EarthSpikes>("EarthSpikes");
    types.add<Hypno1>("Hypno1");
    types.add<Lightning1>("Lightning1");
    types.add<WaterBlast>("WaterBlast");
    types.add<FireBall>("FireBall");
    // The string keeps the class's spelling, lower-case first letter included, as with
    // removeRender below; renaming the class does not change the string.
    types.add<delayBoom>("delayBoom");
    types.add<Point>("Point");
    types.add<Tutorial2>("Tutorial2");
    types.add<Rotate>("Rotate");
    types.add<removeRender>("removeRender");
    types.add<ButtonZfix>("ButtonZfix");
}
