// SPDX-License-Identifier: GPL-3.0-or-later
#include "categorieSaisie.h"

#include "apprentissage.h"
#include "regles.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace kesmar {

CategorieSaisie::CategorieSaisie(ModBD &bd, QPlainTextEdit *details, QRadioButton *depot, QLineEdit *montant,
                                 QComboBox *compte, QComboBox *categorie, QObject *parent)
    : QObject(parent), bd_(bd), details_(details), depot_(depot), montant_(montant), compte_(compte), categorie_(categorie) {
    connect(details_, &QPlainTextEdit::textChanged, this, &CategorieSaisie::detailsChanges);
    // Les règles ont des conditions de type et de montant : les changer repropose, sous la même
    // loi (jamais par-dessus un choix) ; sans détails, rien à proposer.
    connect(depot_, &QRadioButton::toggled, this, &CategorieSaisie::proposer);
    connect(montant_, &QLineEdit::textChanged, this, &CategorieSaisie::proposer);
    // « activated » ne vient que de l'utilisateur, jamais d'un choix fait par le programme.
    connect(categorie_, &QComboBox::activated, this, [this] {
        choisie_ = true;
        proposee_ = false;
    });
}

CategorieSaisie::~CategorieSaisie() = default;

void CategorieSaisie::detailsChanges() {
    const QString texte = details_->toPlainText();
    if (texte.trimmed().isEmpty()) {
        // Détails vidés : une nouvelle saisie commence ; une proposition s'en va avec eux.
        if (proposee_) categorie_->setCurrentIndex(0);
        choisie_ = proposee_ = false;
        return;
    }
    proposer();
}

void CategorieSaisie::proposer() {
    const QString texte = details_->toPlainText();
    if (texte.trimmed().isEmpty() || choisie_ || categorie_->count() == 0 || !bd_.estConnecte()) return;
    // Vide ou tenant notre proposition : sinon c'est un choix (fait avant que les détails changent).
    if (!proposee_ && categorie_->currentIndex() > 0) return;
    std::optional<std::int64_t> id;
    try {
        Base &base = bd_.base();
        if (!proposeur_ || base_ != &base) {
            proposeur_ = std::make_unique<Proposeur>(base);
            base_ = &base;
        }
        double m = 0;
        std::optional<std::int64_t> montant;
        if (LireMontant(montant_->text(), m) && VersMonnaie(m).valide) montant = VersMonnaie(m).dixMilliemes;
        const Proposition p = proposeur_->proposer(texte, depot_->isChecked() ? kDepot : kRetrait, montant,
                                                   compte_->currentIndex() < 0 ? 0 : compte_->currentData().toInt());
        if (p.sure()) id = p.idCategorie;
    } catch (const ErreurBD &) {
        // Une lecture manquée pendant la frappe ne dérange pas la saisie : pas de proposition.
        proposeur_.reset();
    } catch (const Refus &) {
        proposeur_.reset();
    }
    const int position = id ? categorie_->findData(static_cast<int>(*id)) : -1;
    if (position > 0) {
        categorie_->setCurrentIndex(position);
        proposee_ = true;
    } else if (proposee_) {
        categorie_->setCurrentIndex(0);
        proposee_ = false;
    }
}

}  // namespace kesmar
