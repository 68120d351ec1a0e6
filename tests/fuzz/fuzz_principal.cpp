// SPDX-License-Identifier: GPL-3.0-or-later
// Point d'entrée libFuzzer d'une cible ; KESMAR_CIBLE nomme la fonction de cibles.h.
#include "cibles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    return kesmar::fuzz::KESMAR_CIBLE(donnees, taille);
}
