// SPDX-License-Identifier: GPL-3.0-or-later
// Un long travail fait dans une écriture (ce que le registre a appris, refait sur un gros
// registre) : une boîte d'avancement, montrée seulement s'il dure plus d'une demi-seconde.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

namespace kesmar {

// Pour Base::avancement (et ModBD::avancementLong) : la boîte naît au premier appel et
// disparaît quand le travail est fini.
std::function<void(std::int64_t fait, std::int64_t total)> AvancementDansUneBoite(QWidget *parent);

}  // namespace kesmar
