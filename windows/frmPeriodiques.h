// SPDX-License-Identifier: GPL-3.0-or-later
// « Opérations périodiques » : la liste des opérations décrites une fois (le loyer, le
// salaire…), avec Ajouter…, Modifier…, Supprimer et Fermer. Fenêtre modale à l'application.
#pragma once

#include "boites.h"
#include "modBD.h"
#include "periodiques.h"

#include <QDate>
#include <QDialog>

#include <optional>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace kesmar {

class frmPeriodiques : public QDialog {
    Q_OBJECT
public:
    frmPeriodiques(ModBD &bd, BoitesMessages &boites, const QDate &jour, QWidget *parent = nullptr);
    ~frmPeriodiques() override;

    // Lit la liste ; faux si elle n'a pu être lue (une boîte « Erreur » a dit pourquoi).
    bool Form_Load();
    // Vrai si une opération a été ajoutée, modifiée ou supprimée.
    bool modifiee() const { return modifiee_; }

    QTreeWidget *lstPeriodiques;
    QPushButton *cmdAjouter, *cmdModifier, *cmdSupprimer, *cmdFermer;
    // Les opérations dans l'ordre de la liste.
    std::vector<Periodique> periodiques;

public slots:
    void cmdAjouter_Click();
    void cmdModifier_Click();
    void cmdSupprimer_Click();

private:
    void editer(std::optional<Periodique> existante);
    void selectionChangee();

    ModBD &bd;
    BoitesMessages &boites;
    QDate jour;
    bool modifiee_ = false;
};

// Des détails sur plusieurs lignes, sur une seule (pour une ligne de liste).
QString DetailsSurUneLigne(const QString &details);

}  // namespace kesmar
