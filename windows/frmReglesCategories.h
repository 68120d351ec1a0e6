// SPDX-License-Identifier: GPL-3.0-or-later
// « Règles de catégories » : la liste ordonnée des règles (la première qui convient décide), avec
// Ajouter…, Modifier…, Supprimer, Monter, Descendre, et l'application aux transactions sans
// catégorie (combien chaque règle en remplirait, puis une écriture après confirmation).
// Fenêtre modale à l'application ; frmModifierRegle est son dialogue d'une règle.
#pragma once

#include "boites.h"
#include "modBD.h"
#include "reglesCategories.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kesmar {

// Une règle en une phrase : « contient « edf » », « motif ^CB », pour la liste et les boîtes.
QString TexteConditionRegle(const RegleCategorie &r);
// « Retrait, de 10,00 $ à 20,00 $ » ; « Tout » sans condition.
QString TexteTypeMontantRegle(const RegleCategorie &r);

class frmReglesCategories : public QDialog {
    Q_OBJECT
public:
    frmReglesCategories(ModBD &bd, BoitesMessages &boites, std::function<void()> apresEcriture = {},
                        QWidget *parent = nullptr);
    ~frmReglesCategories() override;

    // Lit les règles et les catégories ; faux si elles n'ont pu être lues (boîte « Erreur »).
    bool Form_Load();

    QTreeWidget *lstRegles;
    QPushButton *cmdAjouter, *cmdModifier, *cmdSupprimer, *cmdMonter, *cmdDescendre, *cmdAppliquer, *cmdFermer;
    std::vector<RegleCategorie> regles;  // dans l'ordre de la liste

public slots:
    void cmdAjouter_Click();
    void cmdModifier_Click();
    void cmdSupprimer_Click();
    void cmdMonter_Click();
    void cmdDescendre_Click();
    void cmdAppliquer_Click();

private:
    void editer(std::optional<RegleCategorie> existante);
    void deplacer(int sens);
    void selectionChangee();
    int choisie() const;  // rang de la ligne choisie, -1 sinon
    QString nomCategorie(const std::optional<std::int64_t> &id) const;

    ModBD &bd;
    BoitesMessages &boites;
    std::function<void()> apresEcriture;
    std::vector<Entree> categories;
};

class frmModifierRegle : public QDialog {
    Q_OBJECT
public:
    frmModifierRegle(ModBD &bd, BoitesMessages &boites, const std::vector<Entree> &categories,
                     std::optional<RegleCategorie> existante, QWidget *parent = nullptr);

    QRadioButton *optContient, *optMotif;
    QLineEdit *txtTexte;
    QComboBox *cboType;
    QLineEdit *txtMontantMin, *txtMontantMax;
    QComboBox *cboCategorie;
    QPushButton *cmdOK, *cmdAnnuler;

public slots:
    void cmdOK_Click();

private:
    ModBD &bd;
    BoitesMessages &boites;
    std::optional<RegleCategorie> existante;
};

}  // namespace kesmar
