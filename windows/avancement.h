// SPDX-License-Identifier: GPL-3.0-or-later
// Un long travail fait dans une écriture (ce que le registre a appris, refait sur un gros
// registre) : une boîte d'avancement, montrée seulement s'il dure plus d'une demi-seconde.
#pragma once

#include "sqlite.h"

class QWidget;

namespace kesmar {

// Pour Base::avancement (et ModBD::avancementLong) : la boîte naît au premier appel et
// disparaît quand le travail est fini.
Avancement AvancementDansUneBoite(QWidget *parent);

}  // namespace kesmar
