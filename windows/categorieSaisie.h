// SPDX-License-Identifier: GPL-3.0-or-later
// La catégorie proposée pendant la saisie d'une transaction : les détails tapés remplissent le
// sélecteur de catégorie tant qu'il est vide (ou tient encore une proposition) et que la
// proposition est sûre (une règle, ou l'appris au-dessus du seuil) ; changer le type ou le
// montant repropose de même (les règles en ont des conditions). Une catégorie choisie par
// l'utilisateur, vide comprise, n'est jamais remplacée ; il retrouve la main en vidant les détails.
#pragma once

#include "modBD.h"

#include <QObject>

#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kesmar {

class Proposeur;

class CategorieSaisie : public QObject {
    Q_OBJECT
public:
    CategorieSaisie(ModBD &bd, QPlainTextEdit *details, QRadioButton *depot, QLineEdit *montant, QComboBox *compte,
                    QComboBox *categorie, QObject *parent);
    ~CategorieSaisie() override;
    // Vrai si la catégorie montrée est une proposition (pas un choix de l'utilisateur).
    bool proposee() const { return proposee_; }

private:
    void detailsChanges();
    void proposer();
    ModBD &bd_;
    QPlainTextEdit *details_;
    QRadioButton *depot_;
    QLineEdit *montant_;
    QComboBox *compte_, *categorie_;
    std::unique_ptr<Proposeur> proposeur_;
    Base *base_ = nullptr;    // la connexion du proposeur (le programme la rouvre après des modifications)
    bool choisie_ = false;    // l'utilisateur a choisi dans le sélecteur
    bool proposee_ = false;   // le sélecteur tient une proposition
};

}  // namespace kesmar
