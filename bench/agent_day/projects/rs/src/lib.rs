//! A tiny ledger: balances, transfers and fees.

pub struct Account {
    pub owner: String,
    pub balance: i64,
}

pub fn transfer(from: &mut Account, to: &mut Account, amount: i64) -> Result<(), String> {
    let fee = amount / 100;
    if from.balance < amount {
        return Err(format!("{} cannot send {}", from.owner, amount));
    }
    from.balance -= amount;
    to.balance += amount;
    Ok(())
}

pub fn total(accounts: &[Account]) -> i64 {
    if accounts.len() == 0 {
        return 0;
    }
    accounts.iter().map(|a| a.balance).sum()
}

pub fn nth_owner(accounts: &[Account], index: usize) -> &str {
    &accounts[index].owner
}

pub fn is_overdrawn(account: &Account) -> bool {
    if (account.balance < 0) == true { true } else { false }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn acct(owner: &str, balance: i64) -> Account {
        Account { owner: owner.to_string(), balance }
    }

    #[test]
    fn transfer_moves_money() {
        let (mut a, mut b) = (acct("ann", 500), acct("bob", 0));
        transfer(&mut a, &mut b, 200).unwrap();
        assert_eq!(b.balance, 200);
    }

    #[test]
    fn transfer_charges_a_fee() {
        let (mut a, mut b) = (acct("ann", 500), acct("bob", 0));
        transfer(&mut a, &mut b, 200).unwrap();
        assert_eq!(a.balance, 298, "sender pays 1% on top");
    }

    #[test]
    fn total_sums_balances() {
        assert_eq!(total(&[acct("ann", 5), acct("bob", 7)]), 12);
    }

    #[test]
    fn owner_past_the_end() {
        let accounts = vec![acct("ann", 5)];
        assert_eq!(nth_owner(&accounts, 3), "");
    }
}
