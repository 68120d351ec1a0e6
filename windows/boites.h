// SPDX-License-Identifier: GPL-3.0-or-later
// Boîtes de message passées aux fenêtres par leur constructeur :
// le programme montre de vraies boîtes, les tests les remplacent pour noter ce qui serait montré.
#pragma once

#include "sqlite.h"

#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kesmar {

class BoitesMessages {
public:
    enum class Icone { Information, Avertissement, Question, Critique };
    virtual ~BoitesMessages() = default;
    // Une boîte avec un seul bouton OK.
    virtual void Afficher(QWidget *parent, Icone icone, const QString &titre, const QString &texte) = 0;
    // Oui / Non, Non par défaut ; vrai pour Oui.
    virtual bool DemanderOuiNon(QWidget *parent, const QString &titre, const QString &texte) = 0;
};

// Les vraies boîtes (QMessageBox), boutons en français.
class BoitesQt : public BoitesMessages {
public:
    void Afficher(QWidget *parent, Icone icone, const QString &titre, const QString &texte) override;
    bool DemanderOuiNon(QWidget *parent, const QString &titre, const QString &texte) override;
};

// « contexte : cause en français. », puis le message de SQLite sur une ligne de détail.
QString TexteErreurBD(const QString &contexte, const ErreurBD &e);
// Boîte « Erreur » (avertissement) pour un échec de la base.
void AfficherErreurBD(BoitesMessages &boites, QWidget *parent, const QString &contexte, const ErreurBD &e);
// Un refus du programme : sa phrase, déjà française ; complète, elle se lit seule, sinon elle
// suit le contexte (« Le compte n'a pas été ajouté : le nom … »).
QString TexteRefus(const QString &contexte, const Refus &r);
void AfficherRefus(BoitesMessages &boites, QWidget *parent, const QString &contexte, const Refus &r);

// Police et style communs des trois fenêtres (tailles fixes : les textes doivent tenir).
void AppliquerApparence();

// Étiquette placée ; « bordée » : cadre en creux, texte à droite (les chiffres du panneau).
QLabel *Etiquette(QWidget *parent, const QString &texte, QRect r, bool bordee = false);
// Bouton placé, jamais bouton par défaut : Entrée dans un champ ne l'actionne pas.
QPushButton *Bouton(QWidget *parent, const QString &texte, QRect r);
// Centre une fenêtre sur son écran (à sa première apparition).
void CentrerSurEcran(QWidget *fenetre);

// Position en twips (15 twips par pixel à 96 ppp) → rectangle en pixels.
inline QRect Twips(int gauche, int haut, int largeur, int hauteur) {
    auto px = [](int t) { return (t + 7) / 15; };
    return QRect(px(gauche), px(haut), px(largeur), px(hauteur));
}

}  // namespace kesmar
