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
    // Questions à plusieurs boutons : la position répondue (-1 : le bouton par défaut).
    int reponseChoix = -1;
    QStringList derniersBoutons;
    int dernierDefaut = -1;
    int Choisir(QWidget *, const QString &titre, const QString &texte, const QStringList &boutons, int defaut) override {
        boites.push_back({Icone::Question, titre, texte});
        derniersBoutons = boutons;
        dernierDefaut = defaut;
        if (pendantQuestion) pendantQuestion();
        return reponseChoix < 0 ? defaut : reponseChoix;
    }
    QString dernierTexte() const { return boites.empty() ? QString() : boites.back().texte; }
};

}  // namespace kesmar::test
