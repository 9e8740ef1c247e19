#pragma once
// A waypoint: once every enemy on its list is dead, it stops the hero's casting, lets the hero stand for
// a pause, walks the hero onto the waypoint's own position and rotation, gives the casting back and
// removes itself. Each waypoint works on its own; a level may hold several.

#include "platform/scene.h"

#include <vector>

class Point : public platform::Component {
public:
    // The enemies that must be dead before the hero moves on; may be empty.
    std::vector<platform::ObjectRef> Enemys;

    static void describe(platform::TypeBuilder<Point>& t);

    void start() override;
    void update() override;

private:
    // The object named "Hero".
    platform::ObjectRef Hero;
    // The listed enemies are all dead; once true it stays true.
    bool Move = false;
    // Seconds since the component started; -2.4 at the start of the pause.
    float timer = 0.0f;
    // The pause has begun.
    bool Once = false;
};
