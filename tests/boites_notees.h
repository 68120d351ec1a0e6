// SPDX-License-Identifier: GPL-3.0-or-later
// Boîtes de message notées au lieu d'être montrées (tests des fenêtres).
#pragma once

#include "boites.h"

#include <functional>
#include <vector>

namespace kesmar::test {

// Boîtes notées au lieu d'être montrées ; la réponse aux questions est choisie par le test.
class BoitesNotees : public BoitesMessages {
public:
    struct Boite {
        Icone icone;
        QString titre;
        QString texte;
    };
    std::vector<Boite> boites;
    bool reponseOui = false;
    std::function<void()> pendantQuestion;  // exécuté pendant une question (p. ex. vérifier la modalité)

    void Afficher(QWidget *, Icone icone, const QString &titre, const QString &texte) override {
        boites.push_back({icone, titre, texte});
    }
    bool DemanderOuiNon(QWidget *, const QString &titre, const QString &texte) override {
        boites.push_back({Icone::Question, titre, texte});
        if (pendantQuestion) pendantQuestion();
        return reponseOui;
    }
    QString dernierTexte() const { return boites.empty() ? QString() : boites.back().texte; }
};

}  // namespace kesmar::test
