// SPDX-License-Identifier: GPL-3.0-or-later
// Question « Confirmation » avec un sélecteur : où vont les transactions d'une entrée supprimée
// (ou d'un compte absent). Oui / Non, Non ayant le focus : Entrée seule ne déplace rien.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace kesmar {

class frmChoixEntree : public QDialog {
    Q_OBJECT
public:
    // question : le texte au-dessus du sélecteur ; suite : celui d'en dessous (la question posée).
    frmChoixEntree(const QString &titre, const QString &question, const QStringList &choix, const QString &suite,
                   QWidget *parent = nullptr);
    // La position choisie après Oui ; -1 après Non.
    int choisi() const;

    QLabel *lblIcone, *lblQuestion, *lblSuite;
    QComboBox *cboChoix;
    QPushButton *cmdOui, *cmdNon;
};

}  // namespace kesmar
